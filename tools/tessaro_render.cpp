#include <iostream>

#include "tools/render.h"

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return runRender(arguments, std::cerr);
}
