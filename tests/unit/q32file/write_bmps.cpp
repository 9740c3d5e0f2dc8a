// Writes BMPs of every depth through the file library into a directory, each beside the
// RGB bytes (8 bits a channel) that it must show, for readers on the Linux side.
//   q32file_write_bmps.exe DIR
#include <cstdio>
#include <fstream>

#include "q32file_helpers.h"

// Builds one test image per table row, saves it as a BMP and writes the colours a reader must get
// beside it. The .rgb bytes come from the image in memory, not from the written file, so they
// check the BMP independently. A manifest line with name, depth, width and height follows once
// both files of a case are written. The first failed write ends the run with 1, and a wrong
// argument count gives 64.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: q32file_write_bmps DIR\n");
    return 64;
  }
  const std::string dir = argv[1];
  struct Case {
    const char* name;
    int bits, palette, w, h;
  } const cases[] = {
    {"bw", 1, 0, 33, 17},       {"pal1", 1, 2, 45, 9},   {"pal4", 4, 16, 31, 12},
    {"grey8", 8, 0, 37, 11},    {"pal8", 8, 256, 29, 19}, {"pal8small", 8, 5, 30, 10},
    {"rgb16", 16, 0, 35, 13},   {"rgb24", 24, 0, 301, 7}, {"rgbx32", 32, 0, 27, 15},
  };
  std::ofstream manifest(dir + "\\manifest.txt");
  for (const Case& c : cases) {
    qft::Image img = qft::Pattern(c.bits, c.w, c.h, static_cast<unsigned>(c.w * c.h));
    if (c.palette) {
      img.palette = qft::TestPalette(c.palette);
      if (c.bits == 8) {
        // Keeps each index inside a short palette: with 5 colours, 7 becomes 2. With 256 colours
        // nothing changes.
        for (uint8_t& v : img.px) v = static_cast<uint8_t>(v % c.palette);
      }
    }
    const std::string path = dir + "\\" + c.name + ".bmp";
    const int r = qft::WriteImageFile({.nFormat = qft::FormatId("bmp"), .path = path, .pImage = &img});
    if (r != 1) {
      std::fprintf(stderr, "%s: write gave %d\n", c.name, r);
      return 1;
    }
    std::vector<uint8_t> rgb;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        qft::Rgb p;
        // At 32 bits the first three of each pixel's four bytes are taken directly as red, green
        // and blue, and the fourth is left out. Other depths go through Color.
        if (c.bits == 32) {
          const uint8_t* q = img.Row(y) + 4 * x;
          p = {q[0], q[1], q[2]};
        } else {
          p = img.Color(x, y);
        }
        rgb.push_back(static_cast<uint8_t>(p.r));
        rgb.push_back(static_cast<uint8_t>(p.g));
        rgb.push_back(static_cast<uint8_t>(p.b));
      }
    }
    qft::WriteBytes(dir + "\\" + c.name + ".rgb", rgb);
    manifest << c.name << " " << c.bits << " " << c.w << " " << c.h << "\n";
  }
  return 0;
}
