// Times the file list at scale on the real list control: appending ROWS rows,
// then IsAlreadyListed for LOOKUPS paths (half present, half absent).
//
//   QT_QPA_PLATFORM=offscreen vellumar_list_bench [ROWS] [LOOKUPS]
// prints "append SECONDS" and "lookup SECONDS".
#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/ListView.h"
#include "filelist/FileList.h"

namespace {

std::string BookPath(int i) {
    return "/home/reader/Books/Shelf " + std::to_string(i % 97) + "/book number " +
           std::to_string(i) + ".epub";
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int lookups = argc > 2 ? std::atoi(argv[2]) : 1000;

    vellumar::ListView list;
    list.resize(520, 169);
    list.show();
    QApplication::processEvents();

    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rows; ++i) {
        list.Add(BookPath(i));
    }
    QApplication::processEvents();
    const double append = SecondsSince(start);

    start = std::chrono::steady_clock::now();
    int found = 0;
    for (int i = 0; i < lookups; ++i) {
        // Every other path is listed; the others miss and compare every row.
        const std::string path = i % 2 == 0 ? BookPath(rows - 1 - i) : BookPath(rows + i);
        found += vellumar::IsAlreadyListed(list, path) ? 1 : 0;
    }
    const double lookup = SecondsSince(start);

    if (found != (lookups + 1) / 2) {
        std::cerr << "found " << found << " of " << (lookups + 1) / 2 << '\n';
        return 1;
    }
    std::cout << "append " << append << "\nlookup " << lookup << '\n';
    return 0;
}
