// Photos with many pixels in few bytes, uploaded at once: the service's
// memory stays within its decode budget and other clients are answered.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <thread>

#include "http_support.h"
#include "service_process.h"

namespace lumora {
namespace {

using testing::ServiceProcess;
using testing::peak_resident_mib;

void append_be32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void append_chunk(std::string& png, const char* type, const std::string& data) {
  append_be32(png, static_cast<uint32_t>(data.size()));
  const std::string typed = type + data;
  png += typed;
  append_be32(png, static_cast<uint32_t>(
                       crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
}

// An all-black RGB PNG, compressed row by row (8000 × 8000 is about 190 kB).
std::string black_png(uint32_t width, uint32_t height) {
  std::string header;
  append_be32(header, width);
  append_be32(header, height);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB

  const std::string row(1 + 3 * size_t(width), '\0');  // filter byte, then pixels
  std::string pixels;
  z_stream z{};
  deflateInit(&z, Z_BEST_COMPRESSION);
  char out[1 << 16];
  for (uint32_t y = 0; y <= height; ++y) {
    const bool last = y == height;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
    z.avail_in = last ? 0 : static_cast<uInt>(row.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof out;
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      pixels.append(out, sizeof out - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);

  std::string png = "\x89PNG\r\n\x1a\n";
  append_chunk(png, "IHDR", header);
  append_chunk(png, "IDAT", pixels);
  append_chunk(png, "IEND", "");
  return png;
}

TEST(HttpMemory, LargePixelUploadsAtOnceStayWithinTheDecodeBudget) {
  ServiceProcess service;
  const std::string png = black_png(8000, 8000);  // 64 MP, the most a photo may have
  const std::string body = testing::multipart_body({{"image", png, "black.png"}}, testing::kBoundary);
  const int64_t before = peak_resident_mib(service.pid());

  constexpr int kUploads = 6;
  std::atomic<int> accepted{0};
  std::vector<std::thread> uploads;
  for (int i = 0; i < kUploads; ++i) {
    uploads.emplace_back([&] {
      auto c = service.client();
      c.set_read_timeout(300, 0);
      auto res = c.Post("/generate", body,
                        std::string("multipart/form-data; boundary=") + testing::kBoundary);
      if (res && res->status == 200) ++accepted;
    });
  }
  auto health = service.client().Get("/healthz");
  for (auto& t : uploads) t.join();

  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(accepted, kUploads);
  const int64_t grown = peak_resident_mib(service.pid()) - before;
  // One 64 MP decode holds about 200-300 MiB; six at once held about 2 GiB.
  EXPECT_LT(grown, 1024) << "peak resident memory grew by " << grown << " MiB";
  RecordProperty("peak_growth_mib", std::to_string(grown));
}

}  // namespace
}  // namespace lumora
