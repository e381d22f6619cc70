// Runs the lyrcorr executable as a child process in a private directory and captures its
// exit status, standard output and standard error.
#ifndef LYRCORR_RUNNER_H
#define LYRCORR_RUNNER_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FenTestDir.h"
#include "Fen_File.h"

// Outcome of one run: status stays -1 until set, then holds the exit code, or 128 plus the signal
// number when the program was killed; out and err hold the whole captured text.
struct ToolResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Every run reuses the files .stdin, .stdout and .stderr under Path, so the runs of one test
// follow each other and each overwrites the capture of the last.
class LyrcorrTest : public FenTestDir {
 protected:
  static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

  // Runs `program` with `args`; `input` is its standard input; `env` entries ("NAME=value")
  // replace the whole environment when not empty.
  ToolResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                        const std::string& input = "",
                        const std::vector<std::string>& env = {}) const {
    // Input and output go through files rather than pipes, so a large input or output cannot stall
    // parent and child against a full pipe.
    std::string in = Path(".stdin"), out = Path(".stdout"), err = Path(".stderr");
    WriteAll(in, input);
    pid_t child = fork();
    if (child == 0) {
      int fdIn = open(in.c_str(), O_RDONLY);
      int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fdIn, 0);
      dup2(fdOut, 1);
      dup2(fdErr, 2);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      // With no env the child keeps the test's environment; otherwise execve gives it exactly the
      // listed entries and nothing else.
      if (env.empty()) {
        execv(program.c_str(), argv.data());
      } else {
        std::vector<char*> envp;
        for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        execve(program.c_str(), argv.data(), envp.data());
      }
      // Reached only when exec failed; 127 is the shell's status for a command that cannot run,
      // and _exit skips the exit handlers and stdio buffers copied from the test process.
      _exit(127);
    }
    ToolResult result;
    int status = 0;
    waitpid(child, &status, 0);
    // For example a program killed by SIGSEGV, signal 11, reports 139, as a shell would.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadAll(out);
    result.err = ReadAll(err);
    return result;
  }

  ToolResult Run(const std::vector<std::string>& args, const std::string& input = "") const {
    return RunProgram(LYRCORR_PATH, args, input);
  }

  // Runs and expects success with an empty stderr.
  std::string Ok(const std::vector<std::string>& args) const {
    // Returns stdout even when a check failed, so the caller's own comparison still runs and shows
    // the output.
    ToolResult result = Run(args);
    EXPECT_EQ(result.status, 0) << Describe(args) << "\n" << result.err;
    EXPECT_EQ(result.err, "") << Describe(args);
    return result.out;
  }

  // Joins the words with blanks, unquoted, for failure messages only.
  static std::string Describe(const std::vector<std::string>& args) {
    std::string text = "lyrcorr";
    for (const std::string& arg : args) text += " " + arg;
    return text;
  }
};

#endif  // LYRCORR_RUNNER_H
