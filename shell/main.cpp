// The program's entry point.
#include "shell/ProcessStart.h"

int main(int argc, char* argv[])
{
    return client::RunProgram(argc, argv);
}
