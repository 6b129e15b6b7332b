// Where the outside programs and files that some tests compare against are
// installed: pgn-extract (Debian puts it in /usr/games, which is not on every
// PATH) and the eco.pgn that comes with it. Found through PATH and through
// the list of files the installed package holds, never at fixed paths.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Every file the installed Debian package lists (empty when it is not
// installed or dpkg is not there).
inline std::vector<std::string> installedPackageFiles(const std::string& package) {
  std::vector<std::string> files;
  const std::string command = "dpkg -L '" + package + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return files;
  char line[4096];
  while (std::fgets(line, sizeof(line), pipe) != nullptr) {
    std::string path(line);
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    if (!path.empty()) files.push_back(path);
  }
  pclose(pipe);
  return files;
}

// The first executable of that name on PATH, else "".
inline std::string findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::string directories(path);
  std::size_t start = 0;
  while (start <= directories.size()) {
    const std::size_t end = directories.find(':', start);
    std::string directory = directories.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (directory.empty()) directory = ".";
    const std::string candidate = directory + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "";
}

// pgn-extract: from PATH, else the package's own program; "" when neither.
inline std::string findPgnExtract() {
  std::string program = findOnPath("pgn-extract");
  if (!program.empty()) return program;
  for (const std::string& file : installedPackageFiles("pgn-extract")) {
    if (file.ends_with("/pgn-extract") && access(file.c_str(), X_OK) == 0) return file;
  }
  return "";
}

// The package's eco.pgn; "" when the package is not installed.
inline std::string findEcoPgn() {
  for (const std::string& file : installedPackageFiles("pgn-extract")) {
    if (file.ends_with("/eco.pgn") && access(file.c_str(), R_OK) == 0) return file;
  }
  return "";
}
