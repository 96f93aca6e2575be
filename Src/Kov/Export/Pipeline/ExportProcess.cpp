// ExportProcess - the running program's own file.
#include "ExportProcess.h"
#include "qxUTF8.h"
#include <climits>
#include <string>
#include <unistd.h>

namespace kov {

UnicodeString OwnProgramPath()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    return UTF8ToUnicode(std::string_view(buf, size_t(n)));
}

}  // namespace kov
