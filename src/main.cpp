#include "run_control.h"

#ifdef _WIN32
#include <string>
#include <string_view>
#include <vector>

#include "text_encoding.h"

// Windows hands the arguments over in UTF-16, every character as typed; inside they are UTF-8.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments(static_cast<std::size_t>(argc));
    std::vector<char*> pointers;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        append_utf8(std::wstring_view(argv[index]), arguments[index]);
        pointers.push_back(arguments[index].data());
    }
    pointers.push_back(nullptr);
    return run_quesk(argc, pointers.data());
}
#else
int main(int argc, char** argv) {
    return run_quesk(argc, argv);
}
#endif
