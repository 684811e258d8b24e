// Subcommands of test_helper, registered by the file that implements them so
// that each area keeps its own second-process modes in its own file.
#pragma once

namespace testhelper {

// argv[1] is the subcommand's name; the result is the process's exit code.
using CommandFn = int (*)(int argc, char** argv);

struct Command {
    Command(const char* a_szName, CommandFn a_fn);
};

// The command registered under that name, or null.
CommandFn FindCommand(const char* a_szName);

}  // namespace testhelper

// At namespace scope in a tests/helpers/*.cpp file:
//   TEST_HELPER_COMMAND(hold, HoldMain)   // "test_helper hold ..."
#define TEST_HELPER_COMMAND(name, fn) static ::testhelper::Command s_helperCommand_##name(#name, fn)
