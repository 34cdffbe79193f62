#pragma once
// The object model of the window layer: components owned by components (an
// owner frees what it owns), and the string lists that list boxes, combo boxes,
// memos and radio groups show.

#include <functional>
#include <string>
#include <vector>

namespace tw::vcl {

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// A component belongs to its owner, which frees it. Free a component with
// Free() (or let its owner go): that runs the component's own clean-up
// (a form's OnDestroy) while the whole object still exists.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_[index]; }

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  // Frees every owned component, the last one first.
  void DestroyComponents();
  // Runs the clean-up of the component and deletes it.
  void Free();
  bool Destroying() const { return destroying_; }

 protected:
  // Called once, before the object is deleted by Free() or by its owner.
  virtual void BeforeDestruction();

 private:
  friend class TApplication;
  void InsertComponent(TComponent* c);
  void RemoveComponent(TComponent* c);

  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  std::string name_;
  int tag_ = 0;
  bool destroying_ = false;
};

// An ordered list of strings. Controls that show lists (list box, combo box,
// memo, radio group) hand out a TStrings that edits the control directly.
class TStrings : public TObject {
 public:
  virtual int Count() const = 0;
  virtual std::string Get(int index) const = 0;
  virtual void Put(int index, const std::string& s) = 0;
  virtual void Insert(int index, const std::string& s) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  std::string operator[](int index) const { return Get(index); }
  std::string Strings(int index) const { return Get(index); }
  int Add(const std::string& s);
  void Append(const std::string& s) { Add(s); }
  int IndexOf(const std::string& s) const;
  void Assign(const TStrings& source);
  void AddStrings(const TStrings& source);
  void Exchange(int a, int b);
  // All strings joined by "\n" (each line ended); SetText splits at "\n",
  // "\r\n" or "\r".
  std::string Text() const;
  void SetText(const std::string& text);
  std::vector<std::string> ToVector() const;

  // Bulk changes: controls redraw once at the end.
  void BeginUpdate();
  void EndUpdate();

 protected:
  virtual void SetUpdateState(bool /*updating*/) {}

 private:
  int updateCount_ = 0;
};

class TStringList : public TStrings {
 public:
  TStringList() = default;
  int Count() const override { return static_cast<int>(items_.size()); }
  std::string Get(int index) const override;
  void Put(int index, const std::string& s) override;
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override;
  void Clear() override;
  void Sort();

  // Called after every change.
  TNotifyEvent OnChange;

 private:
  void Changed();
  std::vector<std::string> items_;
};

}  // namespace tw::vcl
