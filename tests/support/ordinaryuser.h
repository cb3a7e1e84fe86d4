// Work that must meet the permissions an ordinary user meets: root may read
// and write anywhere, so when the tests run as root the work runs in a child
// process that has given up root for the account nobody uses.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace varno::testsupport {

// What runAsOrdinaryUser gives when the child could not give up root.
constexpr int couldNotDropRoot = 250;

// work's result (an exit status below couldNotDropRoot), run in this
// process when it is not root's, else in a child running as nobody;
// couldNotDropRoot, or −1 when the child did not end normally. Whatever
// the work reaches must let others through (folders 0755).
template <typename Work>
int runAsOrdinaryUser(Work work)
{
    if (::geteuid() != 0)
        return work();
    const pid_t child = ::fork();
    if (child == 0) {
        constexpr uid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(couldNotDropRoot);
        ::_exit(work());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace varno::testsupport
