// Build step: draws the program's icon (a white Z on the product blue) as
// PNG files of 32, 128 and 256 pixels, and the raw 32-pixel RGBA image that
// the window uses, as C++ source.
//
//   deseneaza_icoane <out-dir>
#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Punct {
  double x, y;
};

// The Z, in a unit square.
constexpr std::array<Punct, 10> litera_z = {{{0.26, 0.24},
                                             {0.74, 0.24},
                                             {0.74, 0.35},
                                             {0.42, 0.65},
                                             {0.74, 0.65},
                                             {0.74, 0.76},
                                             {0.26, 0.76},
                                             {0.26, 0.65},
                                             {0.58, 0.35},
                                             {0.26, 0.35}}};

bool in_poligon(const auto& poligon, double x, double y) {
  bool inauntru = false;
  for (std::size_t i = 0, j = poligon.size() - 1; i < poligon.size(); j = i++) {
    const auto &a = poligon[i], &b = poligon[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
      inauntru = !inauntru;
  }
  return inauntru;
}

bool in_patrat_rotunjit(double x, double y) {
  constexpr double margine = 0.03, raza = 0.2;
  double stanga = margine + raza, dreapta = 1 - margine - raza;
  if (x < margine || x > 1 - margine || y < margine || y > 1 - margine) return false;
  double cx = std::clamp(x, stanga, dreapta), cy = std::clamp(y, stanga, dreapta);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= raza * raza;
}

// RGBA, 4x4 samples per pixel for smooth edges.
std::vector<std::uint8_t> deseneaza(int latura) {
  constexpr int esantioane = 4;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(latura) * latura * 4);
  for (int py = 0; py < latura; ++py)
    for (int px = 0; px < latura; ++px) {
      double fundal = 0, litera = 0;
      for (int sy = 0; sy < esantioane; ++sy)
        for (int sx = 0; sx < esantioane; ++sx) {
          double x = (px + (sx + 0.5) / esantioane) / latura,
                 y = (py + (sy + 0.5) / esantioane) / latura;
          if (!in_patrat_rotunjit(x, y)) continue;
          fundal += 1;
          if (in_poligon(litera_z, x, y)) litera += 1;
        }
      double acoperire = fundal / (esantioane * esantioane);
      double alb = fundal > 0 ? litera / fundal : 0;
      // Gradient from #2b6cb0 at the top to #1c4670 at the bottom.
      double t = (py + 0.5) / latura;
      double r = 0x2b + (0x1c - 0x2b) * t, g = 0x6c + (0x46 - 0x6c) * t,
             b = 0xb0 + (0x70 - 0xb0) * t;
      auto* p = &rgba[(static_cast<std::size_t>(py) * latura + px) * 4];
      p[0] = static_cast<std::uint8_t>(std::lround(r + (255 - r) * alb));
      p[1] = static_cast<std::uint8_t>(std::lround(g + (255 - g) * alb));
      p[2] = static_cast<std::uint8_t>(std::lround(b + (255 - b) * alb));
      p[3] = static_cast<std::uint8_t>(std::lround(255 * acoperire));
    }
  return rgba;
}

void bucata_png(std::string& png, const char* tip, const std::string& date) {
  auto be32 = [&](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<char>((v >> s) & 0xff));
  };
  be32(static_cast<std::uint32_t>(date.size()));
  std::string corp = std::string(tip, 4) + date;
  png += corp;
  be32(static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(corp.data()), corp.size())));
}

std::string png(const std::vector<std::uint8_t>& rgba, int latura) {
  std::string randuri;
  for (int y = 0; y < latura; ++y) {
    randuri.push_back('\0');  // no filter
    randuri.append(reinterpret_cast<const char*>(&rgba[static_cast<std::size_t>(y) * latura * 4]),
                   latura * 4);
  }
  uLongf lungime = compressBound(randuri.size());
  std::string comprimat(lungime, '\0');
  if (compress2(reinterpret_cast<Bytef*>(comprimat.data()), &lungime,
                reinterpret_cast<const Bytef*>(randuri.data()), randuri.size(), 9) != Z_OK)
    std::exit(1);
  comprimat.resize(lungime);

  std::string antet;
  for (std::uint32_t v : {static_cast<std::uint32_t>(latura), static_cast<std::uint32_t>(latura)})
    for (int s = 24; s >= 0; s -= 8) antet.push_back(static_cast<char>((v >> s) & 0xff));
  antet += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA

  std::string rezultat = "\x89PNG\r\n\x1a\n";
  bucata_png(rezultat, "IHDR", antet);
  bucata_png(rezultat, "IDAT", comprimat);
  bucata_png(rezultat, "IEND", "");
  return rezultat;
}

void scrie(const std::filesystem::path& cale, const std::string& date) {
  std::ofstream out(cale, std::ios::binary | std::ios::trunc);
  out << date;
  if (!out) {
    fmt::print(stderr, "deseneaza_icoane: nu pot scrie {}\n", cale.string());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path dosar = argv[1];
  std::filesystem::create_directories(dosar / "icons");
  for (int latura : {32, 128, 256})
    scrie(dosar / "icons" / fmt::format("{0}x{0}.png", latura), png(deseneaza(latura), latura));

  auto mica = deseneaza(32);
  std::string cod =
      "// Generated at build time by deseneaza_icoane; do not edit.\n"
      "#include \"config/intern.h\"\n\n"
      "namespace ziri::context {\n\nconst std::uint8_t icoana_32_rgba[4096] = {";
  for (std::size_t i = 0; i < mica.size(); ++i)
    cod += fmt::format("{}{:#04x},", i % 16 == 0 ? "\n    " : "", static_cast<unsigned>(mica[i]));
  cod += "\n};\n\n}  // namespace ziri::context\n";
  scrie(dosar / "icoana_32.cpp", cod);
  return 0;
}
