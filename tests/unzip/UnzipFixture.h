#pragma once

#include "tests/support/TempDir.h"
#include "unzip/cUnzip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellumar::test {

// Runs a Python script in `dir` with the archive helpers of zipcraft.py
// importable; fails the test when the script fails.
inline void Python(const TempDir& dir, const std::string& script) {
    dir.WriteFile("make.py", "from zipcraft import *\nimport zipfile, os\n" + script);
    const int status = Shell("cd " + ShellQuote(dir.Path()) +
                             " && PYTHONDONTWRITEBYTECODE=1 PYTHONPATH=" VELLUMAR_SOURCE_DIR
                             "/tests/unzip /usr/bin/python3 make.py");
    ASSERT_EQ(status, 0) << script;
}

// Every path below `root` (relative, sorted), folders with a trailing "/".
std::vector<std::string> TreeOf(const std::string& root);

// Extracts `archive` into `target` with folder names; returns the library's result
// and collects the progress messages.
std::int32_t Extract(const std::string& archive, const std::string& target,
                     std::vector<std::string>* messages = nullptr);

}  // namespace vellumar::test
