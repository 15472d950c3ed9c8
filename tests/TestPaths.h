#pragma once

#include <string>
#include <string_view>

namespace keyvane {

// The checkout the tests were built from, and the folder of the built programs with their skins and data. They
// are compiled into one small library instead of into every test file, so that no other compiled file names the
// checkout's folder and a clone in another folder reuses every other cached compile.
const std::string& TestSourceDir();
const std::string& TestBinDir();

// A file below either folder: TestSourcePath("data/Lang0409.ini"), TestBinPath("keyvane").
std::string TestSourcePath(std::string_view relative);
std::string TestBinPath(std::string_view relative);

} // namespace keyvane
