// The program's own tests: GoogleTest, and the program itself when the
// tests run it. Started as
//   app_tests --as-varno SYS NODE_PREFIX ARGS...
// it is varno with ARGS on a machine whose devices are looked up in SYS and
// NODE_PREFIX (fixture trees: no test probes the real cameras).
#include "app/commandline.h"
#include "core/devicelisting.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    if (argc >= 4 && std::string_view(argv[1]) == "--as-varno") {
        varno::setDeviceRoots(varno::DeviceRoots{QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])});
        std::vector<char*> args{argv[0]};
        args.insert(args.end(), argv + 4, argv + argc);
        args.push_back(nullptr);
        const auto exitCode = varno::handleCommandLine(argc - 3, args.data());
        // The windows are not what these tests run.
        return exitCode ? *exitCode : 99;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
