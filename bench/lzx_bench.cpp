// Compresses a file with our LZX compressor and prints the time of the call
// (not of reading the file) and the compressed size. With OUT, writes the
// stream there and the frame offsets, one a line, to OUT.frames; with
// --check, decodes the stream again and compares.
#include "lit/lzx/Lzx.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [--threads N] [--out OUT] [--check]\n", argv[0]);
        return 2;
    }
    unsigned threads = 0;
    const char* out = nullptr;
    bool check = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            threads = static_cast<unsigned>(std::stoul(argv[++i]));
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--check") == 0) {
            check = true;
        }
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), {}};

    const auto start = std::chrono::steady_clock::now();
    const vellumar::lit::LzxStream stream = vellumar::lit::CompressLzx(data, threads);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.6f %zu\n", took.count(), stream.bytes.size());

    if (out != nullptr) {
        std::ofstream(out, std::ios::binary)
            .write(reinterpret_cast<const char*>(stream.bytes.data()),
                   static_cast<std::streamsize>(stream.bytes.size()));
        std::ofstream frames(std::string(out) + ".frames");
        for (const auto offset : stream.frameOffsets) {
            frames << offset << '\n';
        }
    }
    if (check) {
        const auto decoded = vellumar::lit::DecompressLzx(stream.bytes, data.size());
        if (!decoded) {
            std::fprintf(stderr, "decoding failed: %s\n", decoded.Error().reason.c_str());
            return 1;
        }
        if (decoded.Value() != data) {
            std::fprintf(stderr, "decoded bytes differ\n");
            return 1;
        }
    }
    return 0;
}
