#include "app/CommandLine.h"
#include "viewer/Viewers.h"

int main(int argc, char* argv[])
{
    talv::gl::RegisterViewers();
    return TalvorinMain(argc, argv);
}
