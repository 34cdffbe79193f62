// Fonts: face names of the original platform pinned to font files, the widget
// font for a TFont, and canvas text rendered from the pinned files with
// QRawFont (so canvas drawings do not follow the machine's fontconfig).

#include <QtCore/QFile>
#include <QtGui/QFontDatabase>
#include <QtGui/QGlyphRun>
#include <QtGui/QPainter>
#include <QtGui/QRawFont>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/vcl/impl/qt_common.h"
#include "platform/vcl/impl/text_engine.h"

// Present only in sanitizer builds.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace tw::vcl {
namespace {

// Qt's fontconfig font database keeps a few allocations of every font it
// loads or adds for the rest of the process without a pointer to them; the
// leak checker of the sanitizer builds is told to look away while it does.
struct FontDatabaseCall {
  FontDatabaseCall() {
    if (__lsan_disable) __lsan_disable();
  }
  ~FontDatabaseCall() {
    if (__lsan_enable) __lsan_enable();
  }
};

struct Pin {
  std::string regular;
  std::string bold;
  std::string italic;
  std::string boldItalic;
  int faceIndex = 0;
  // Faces that stand in for the Japanese system fonts take their metrics: the
  // cell is the em square with the baseline at 0.86 em.
  bool emCell = false;
};

struct FaceFiles {
  QByteArray data;
  bool ok = false;
  // The file whose private mapping data wraps, when it is mapped.
  std::shared_ptr<QFile> mapped;
};

constexpr const char* kNotoSans = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr const char* kNotoSansBold = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
constexpr const char* kNotoSerif = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
constexpr const char* kNotoSerifBold = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc";
constexpr const char* kLib = "/usr/share/fonts/truetype/liberation2/Liberation";

std::string Lower(const std::string& s) {
  std::string r = s;
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

Pin LiberationPin(const std::string& family) {
  const std::string base = std::string(kLib) + family;
  return Pin{base + "-Regular.ttf", base + "-Bold.ttf", base + "-Italic.ttf", base + "-BoldItalic.ttf", 0, false};
}

class FontRegistry {
 public:
  FontRegistry() {
    const Pin gothicP{kNotoSans, kNotoSansBold, "", "", 0, true};
    const Pin gothic{kNotoSans, kNotoSansBold, "", "", 5, true};
    const Pin mincho{kNotoSerif, kNotoSerifBold, "", "", 0, true};
    for (const char* n : {"ＭＳ Ｐゴシック", "MS PGothic", "MS UI Gothic", "Meiryo", "メイリオ"}) pins_[Lower(n)] = gothicP;
    for (const char* n : {"ＭＳ ゴシック", "MS Gothic", "Osaka", "Osaka－等幅"}) pins_[Lower(n)] = gothic;
    for (const char* n : {"ＭＳ Ｐ明朝", "ＭＳ 明朝", "MS PMincho", "MS Mincho"}) pins_[Lower(n)] = mincho;
    for (const char* n : {"Arial", "MS Sans Serif", "Microsoft Sans Serif", "Tahoma", "Verdana", "Segoe UI",
                          "System", "Small Fonts", "Helvetica"}) {
      pins_[Lower(n)] = LiberationPin("Sans");
    }
    for (const char* n : {"Courier New", "Courier", "Fixedsys", "Terminal", "Lucida Console"}) {
      pins_[Lower(n)] = LiberationPin("Mono");
    }
    for (const char* n : {"Times New Roman", "Times"}) pins_[Lower(n)] = LiberationPin("Serif");
    fallback_ = LiberationPin("Sans");
    cjk_ = gothicP;
  }

  const Pin& Find(const std::string& face) const {
    auto it = pins_.find(Lower(face));
    return it == pins_.end() ? fallback_ : it->second;
  }
  const Pin& Cjk() const { return cjk_; }
  void Set(const std::string& face, const Pin& pin) { pins_[Lower(face)] = pin; }

  // The font data of one face of a file (a face of a collection is made a
  // font of its own by moving its table directory to the start).
  const FaceFiles& Data(const std::string& file, int faceIndex) {
    const std::string key = file + "#" + std::to_string(faceIndex);
    auto it = data_.find(key);
    if (it != data_.end()) return it->second;
    FaceFiles f;
    auto qf = std::make_shared<QFile>(detail::ToQ(file));
    if (!file.empty() && qf->open(QIODevice::ReadOnly)) {
      // A private mapping, not a copy: a collection of Japanese faces is some
      // 20 MB, of which the pages that a few glyphs need are ever read, and
      // moving a face's directory to the start changes only the first page.
      const qint64 size = qf->size();
      uchar* map = size > 0 ? qf->map(0, size, QFileDevice::MapPrivateOption) : nullptr;
      if (map != nullptr) {
        MoveFaceToStart(reinterpret_cast<char*>(map), size, faceIndex);
        f.data = QByteArray::fromRawData(reinterpret_cast<const char*>(map), size);
        f.mapped = qf;
      } else {
        f.data = qf->readAll();
        MoveFaceToStart(f.data.data(), f.data.size(), faceIndex);
      }
      f.ok = !f.data.isEmpty();
    }
    return data_[key] = f;
  }

  QRawFont Raw(const std::string& file, int faceIndex, double pixelSize) {
    const std::string key = file + "#" + std::to_string(faceIndex) + "@" + std::to_string(pixelSize);
    auto it = raw_.find(key);
    if (it != raw_.end()) return it->second;
    const FaceFiles& f = Data(file, faceIndex);
    QRawFont raw;
    if (f.ok) {
      FontDatabaseCall call;
      raw.loadFromData(f.data, pixelSize, QFont::PreferFullHinting);
    }
    return raw_[key] = raw;
  }

  // The family name under which the widget font database knows a file: the
  // face's own name when the system has it (the pinned files are the ones
  // the system fonts come from), else the file is added to the database.
  QString Family(const std::string& file, int faceIndex) {
    const std::string key = file + "#" + std::to_string(faceIndex);
    auto it = families_.find(key);
    if (it != families_.end()) return it->second;
    QString family;
    const FaceFiles& data = Data(file, faceIndex);
    FontDatabaseCall call;
    if (data.ok) {
      QRawFont raw;
      raw.loadFromData(data.data, 12, QFont::PreferDefaultHinting);
      if (raw.isValid()) family = raw.familyName();
    }
    if (!family.isEmpty() && !QFontDatabase::families().contains(family)) {
      const int id = QFontDatabase::addApplicationFont(detail::ToQ(file));
      const QStringList fams = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
      if (!fams.contains(family)) family = fams.value(0);
    }
    return families_[key] = family;
  }

 private:
  static qint64 Be32(const char* d, qint64 at) {
    const auto* p = reinterpret_cast<const unsigned char*>(d + at);
    return (qint64{p[0]} << 24) | (qint64{p[1]} << 16) | (qint64{p[2]} << 8) | qint64{p[3]};
  }
  static qint64 Be16(const char* d, qint64 at) {
    const auto* p = reinterpret_cast<const unsigned char*>(d + at);
    return (qint64{p[0]} << 8) | qint64{p[1]};
  }

  // Makes face `index` of a collection (a "ttcf" file) a font of its own by
  // moving its table directory to the start, in place; the tables stay where
  // they are, at their offsets from the start. Anything else, and a
  // collection whose directory does not fit, stays as it is.
  static void MoveFaceToStart(char* d, qint64 size, int index) {
    if (size < 16 || std::memcmp(d, "ttcf", 4) != 0) return;
    const qint64 count = Be32(d, 8);
    if (index < 0 || index >= count || 12 + 4 * (qint64{index} + 1) > size) return;
    const qint64 offset = Be32(d, 12 + 4 * qint64{index});
    if (offset + 12 > size) return;
    const qint64 tables = Be16(d, offset + 4);
    const qint64 dirSize = 12 + 16 * tables;
    if (offset + dirSize > size) return;
    for (qint64 t = 0; t < tables; ++t) {
      if (Be32(d, offset + 12 + 16 * t + 8) < dirSize) return;  // a table would be overwritten
    }
    std::memmove(d, d + offset, static_cast<size_t>(dirSize));
  }

  std::map<std::string, Pin> pins_;
  Pin fallback_;
  Pin cjk_;
  std::map<std::string, FaceFiles> data_;
  std::map<std::string, QRawFont> raw_;
  std::map<std::string, QString> families_;
};

FontRegistry& Registry() {
  static FontRegistry* r = new FontRegistry;
  return *r;
}

const std::string& FileFor(const Pin& p, bool bold, bool italic) {
  if (bold && italic && !p.boldItalic.empty()) return p.boldItalic;
  if (bold && !p.bold.empty()) return p.bold;
  if (italic && !p.italic.empty()) return p.italic;
  return p.regular;
}

// The pixel size of the em for a font's height.
double PixelSize(const TFont& font, const Pin& pin) {
  const int h = font.Height();
  if (h < 0) return -h;
  if (h == 0) return 12;
  if (pin.emCell) return h;
  QRawFont probe = Registry().Raw(pin.regular, pin.faceIndex, 100);
  if (!probe.isValid()) return h;
  const double cell = probe.ascent() + probe.descent();
  return cell > 0 ? h * 100.0 / cell : h;
}

struct Face {
  QRawFont raw;
  bool emCell = false;
  bool fakeBold = false;
};

struct Layout {
  detail::TextCell cell;
  struct Glyph {
    int face;
    quint32 index;
    int x;
  };
  std::vector<Glyph> glyphs;
  Face faces[2];
};

Layout LayOut(const TFont& font, const std::string& text) {
  detail::EnsureQtApplication();
  Layout l;
  const bool bold = font.Style() & fsBold;
  const bool italic = font.Style() & fsItalic;
  const Pin& primary = Registry().Find(font.Name());
  const Pin& cjk = Registry().Cjk();
  const double px = PixelSize(font, primary);
  const Pin* pins[2] = {&primary, &cjk};
  for (int i = 0; i < 2; ++i) {
    const std::string& file = FileFor(*pins[i], bold, italic);
    l.faces[i].raw = Registry().Raw(file, pins[i]->faceIndex, px);
    l.faces[i].emCell = pins[i]->emCell;
    l.faces[i].fakeBold = bold && file == pins[i]->regular;
  }
  const Face& main = l.faces[l.faces[0].raw.isValid() ? 0 : 1];
  if (primary.emCell || !main.raw.isValid()) {
    l.cell.ascent = static_cast<int>(std::lround(px * 0.86));
    l.cell.descent = static_cast<int>(std::lround(px)) - l.cell.ascent;
  } else {
    l.cell.ascent = static_cast<int>(std::lround(main.raw.ascent()));
    l.cell.descent = static_cast<int>(std::lround(main.raw.descent()));
  }
  const QList<uint> codes = detail::ToQ(text).toUcs4();
  int x = 0;
  for (uint code : codes) {
    int face = 0;
    if (!l.faces[0].raw.isValid() || !l.faces[0].raw.supportsCharacter(code)) {
      if (l.faces[1].raw.isValid() && l.faces[1].raw.supportsCharacter(code)) face = 1;
    }
    const QRawFont& raw = l.faces[face].raw;
    if (!raw.isValid()) continue;
    const QString ch = QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
    const QList<quint32> idx = raw.glyphIndexesForString(ch);
    if (idx.isEmpty()) continue;
    const QList<QPointF> adv = raw.advancesForGlyphIndexes(idx);
    l.glyphs.push_back({face, idx[0], x});
    int a = adv.isEmpty() ? 0 : static_cast<int>(std::lround(adv[0].x()));
    if (l.faces[face].fakeBold) ++a;
    x += a;
  }
  l.cell.width = x;
  return l;
}

}  // namespace

bool PinFontFace(const std::string& faceName, const std::string& regularFile, const std::string& boldFile,
                 int faceIndex) {
  detail::EnsureQtApplication();
  if (!Registry().Data(regularFile, faceIndex).ok) return false;
  if (!boldFile.empty() && !Registry().Data(boldFile, faceIndex).ok) return false;
  Pin pin;
  pin.regular = regularFile;
  pin.bold = boldFile;
  pin.faceIndex = faceIndex;
  Registry().Set(faceName, pin);
  return true;
}

bool FontHasGlyphs(const TFont& font, const std::string& text) {
  detail::EnsureQtApplication();
  const Pin& primary = Registry().Find(font.Name());
  const double px = PixelSize(font, primary);
  const QRawFont a = Registry().Raw(primary.regular, primary.faceIndex, px);
  const QRawFont b = Registry().Raw(Registry().Cjk().regular, Registry().Cjk().faceIndex, px);
  for (uint code : detail::ToQ(text).toUcs4()) {
    if (code == ' ') continue;
    if (!(a.isValid() && a.supportsCharacter(code)) && !(b.isValid() && b.supportsCharacter(code))) return false;
  }
  return true;
}

namespace detail {

TextCell MeasureText(const TFont& font, const std::string& text) { return LayOut(font, text).cell; }

TextMask RenderText(const TFont& font, const std::string& text) {
  Layout l = LayOut(font, text);
  TextMask m;
  m.cell = l.cell;
  if (l.glyphs.empty()) return m;
  const int h = l.cell.Height();
  const int pad = std::max(2, h / 2);
  m.left = -pad;
  m.top = -pad;
  m.width = l.cell.width + 2 * pad;
  m.height = h + 2 * pad;
  QImage img(m.width, m.height, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setPen(Qt::white);
    for (int face = 0; face < 2; ++face) {
      QList<quint32> indexes;
      QList<QPointF> positions;
      for (const Layout::Glyph& g : l.glyphs) {
        if (g.face != face) continue;
        indexes.push_back(g.index);
        positions.push_back(QPointF(g.x + pad, l.cell.ascent + pad));
      }
      if (indexes.isEmpty()) continue;
      QGlyphRun run;
      run.setRawFont(l.faces[face].raw);
      run.setGlyphIndexes(indexes);
      run.setPositions(positions);
      p.drawGlyphRun(QPointF(0, 0), run);
      if (l.faces[face].fakeBold) p.drawGlyphRun(QPointF(1, 0), run);
    }
    const int thick = std::max(1, h / 14);
    if (font.Style() & fsUnderline) {
      p.fillRect(QRect(pad, pad + l.cell.ascent + std::max(1, l.cell.descent / 2), l.cell.width, thick), Qt::white);
    }
    if (font.Style() & fsStrikeOut) {
      p.fillRect(QRect(pad, pad + l.cell.ascent - l.cell.ascent / 3, l.cell.width, thick), Qt::white);
    }
  }
  m.coverage.resize(static_cast<size_t>(m.width) * m.height);
  for (int y = 0; y < m.height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < m.width; ++x) m.coverage[static_cast<size_t>(y) * m.width + x] = qAlpha(row[x]);
  }
  return m;
}

QFont ToQFont(const TFont& font) {
  EnsureQtApplication();
  const bool bold = font.Style() & fsBold;
  const bool italic = font.Style() & fsItalic;
  const Pin& primary = Registry().Find(font.Name());
  const Pin& cjk = Registry().Cjk();
  QStringList families;
  const QString a = Registry().Family(FileFor(primary, bold, italic), primary.faceIndex);
  const QString b = Registry().Family(FileFor(cjk, bold, false), cjk.faceIndex);
  if (!a.isEmpty()) families << a;
  if (!b.isEmpty() && b != a) families << b;
  QFont f;
  if (!families.isEmpty()) f.setFamilies(families);
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(PixelSize(font, primary)))));
  f.setBold(bold);
  f.setItalic(italic);
  f.setUnderline(font.Style() & fsUnderline);
  f.setStrikeOut(font.Style() & fsStrikeOut);
  f.setHintingPreference(QFont::PreferFullHinting);
  f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
  return f;
}

}  // namespace detail
}  // namespace tw::vcl
