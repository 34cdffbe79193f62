// Reading and writing bitmaps (BMP, PNG) through Qt's image codecs.

#include <QtGui/QImage>

#include <cctype>
#include <cstring>

#include "platform/vcl/impl/qt_common.h"

namespace tw::vcl {
namespace {

bool Take(TBitmap* bitmap, const QImage& loaded) {
  if (loaded.isNull()) return false;
  const QImage image = loaded.convertToFormat(QImage::Format_ARGB32);
  bitmap->SetSize(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y) {
    std::memcpy(bitmap->ScanLine(y), image.constScanLine(y), static_cast<size_t>(image.width()) * 4);
  }
  // Pictures without an alpha channel read as alpha 0, as the original's
  // 24-bit pictures drawn into 32-bit bitmaps do.
  if (!loaded.hasAlphaChannel()) {
    for (int y = 0; y < image.height(); ++y) {
      std::uint32_t* row = bitmap->ScanLine(y);
      for (int x = 0; x < image.width(); ++x) row[x] &= 0x00FFFFFFu;
    }
  }
  bitmap->SetPixelFormat(loaded.hasAlphaChannel() ? pf32bit : pf24bit);
  return true;
}

}  // namespace

bool TBitmap::LoadFromFile(const std::string& path) {
  detail::EnsureQtApplication();
  QImage image;
  if (!image.load(detail::ToQ(path))) return false;
  const bool ok = Take(this, image);
  if (ok) Changed();
  return ok;
}

bool TBitmap::LoadFromMemory(const void* data, std::size_t size) {
  detail::EnsureQtApplication();
  QImage image;
  if (!data || !image.loadFromData(static_cast<const uchar*>(data), static_cast<int>(size))) return false;
  const bool ok = Take(this, image);
  if (ok) Changed();
  return ok;
}

bool TBitmap::SaveToFile(const std::string& path) const {
  detail::EnsureQtApplication();
  if (Empty()) return false;
  // A 32-bit bitmap keeps its alpha byte (colour bytes as they are, not
  // premultiplied); any other is saved opaque.
  const bool alpha = pixelFormat_ == pf32bit;
  QImage image(surface_->width, surface_->height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int y = 0; y < surface_->height; ++y) {
    const std::uint32_t* src = surface_->Row(y);
    auto* dst = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < surface_->width; ++x) dst[x] = alpha ? src[x] : (src[x] | 0xFF000000u);
  }
  std::string lower = path;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool png = lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".png") == 0;
  return image.save(detail::ToQ(path), png ? "PNG" : "BMP");
}

}  // namespace tw::vcl
