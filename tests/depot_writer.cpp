// A program for the depot move tests, built for both systems beside the test program: it writes
// into a depot as a Steam download still under way does.
//   depot_writer FOLDER READY STOP
//     Keeps FOLDER/Cache.Windows/growing.bin open and appends a 64 KiB block to it each round
//     (every byte of round N is N % 251), and each round creates FOLDER/new-N.bin and
//     FOLDER/Cache.Windows/new-N.bin (holding "round N"), making that folder again when it is
//     gone. Creates READY after its first round; once STOP exists, writes the number of rounds
//     into READY and ends.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const fs::path folder = fs::u8path(argv[1]);
  const fs::path ready = fs::u8path(argv[2]);
  const fs::path stop = fs::u8path(argv[3]);
  std::ofstream growing(folder / "Cache.Windows" / "growing.bin", std::ios::binary | std::ios::app);
  if (!growing) return 3;
  int rounds = 0;
  while (!fs::exists(stop)) {
    growing << std::string(64 << 10, static_cast<char>(rounds % 251)) << std::flush;
    const std::string name = "new-" + std::to_string(rounds) + ".bin";
    std::error_code ec;
    fs::create_directories(folder / "Cache.Windows", ec);
    for (const fs::path& file : {folder / name, folder / "Cache.Windows" / name}) {
      std::ofstream(file, std::ios::binary) << "round " << rounds;
    }
    if (++rounds == 1) std::ofstream(ready) << "started";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  growing.close();
  std::ofstream(ready, std::ios::trunc) << rounds;
  return 0;
}
