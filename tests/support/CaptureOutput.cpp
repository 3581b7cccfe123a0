// Standard output and error captured through a temporary file.
#include "support/CaptureOutput.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "support/TempDir.h"

namespace testsupport {

CaptureOutput::CaptureOutput(int fd) : m_fd(fd) {
  // Passing nullptr flushes every C stream, so output written before the capture stays out of the
  // file.
  std::fflush(nullptr);
  std::cout.flush();
  std::cerr.flush();
  char name[] = "/tmp/querrin-capture-XXXXXX";
  // mkstemp replaces the Xs in `name` and opens the file.
  int temp = mkstemp(name);
  if (temp < 0) throw std::runtime_error("mkstemp failed");
  m_path = name;
  m_saved = dup(fd);
  dup2(temp, fd);
  close(temp);
}

std::string CaptureOutput::Finish() {
  // Finish runs once: the destructor after an explicit Finish returns the kept text without
  // redirecting or unlinking again.
  if (m_done) return m_text;
  m_done = true;
  std::fflush(nullptr);
  std::cout.flush();
  std::cerr.flush();
  dup2(m_saved, m_fd);
  close(m_saved);
  // The file is read only after the descriptor is restored and the streams flushed, so it holds
  // everything written meanwhile.
  m_text = ReadFile(m_path);
  unlink(m_path.c_str());
  return m_text;
}

CaptureOutput::~CaptureOutput() { Finish(); }

}  // namespace testsupport
