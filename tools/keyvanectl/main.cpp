/*
 * Runs keyvanectl on the arguments after the program name.
 */
#include "keyvanectl/Cli.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return keyvane::ctl::RunKeyvanectl(args, std::cout, std::cerr);
}
