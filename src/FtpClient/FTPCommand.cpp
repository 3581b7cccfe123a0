// The FTP command table and the forming of command lines.
#include "FtpClient/FTPCommand.h"

#include <map>
#include <stdexcept>

namespace nsFTP {
namespace {

using TCommandTable = std::map<int, nsSmartPointer::RCIPtr<CCommand::CExtendedInfo>>;

// Destroyed at process exit, releasing every row.
TCommandTable& Table() {
  // A function-local static is built on first use, so no other file's static start-up can find it
  // unbuilt.
  static TCommandTable table;
  return table;
}

// True once the table has been filled, so that FindInfo fills it only once.
bool g_bTableBuilt = false;

}  // namespace

void CCommand::AddCommandInfo(int number, const std::string& name, const std::string& syntax,
                              unsigned maxArgs, unsigned optionalArgs, int kind,
                              int dataDirection) {
  // Each row is shared through a reference-counted pointer.
  nsSmartPointer::RCIPtr<CExtendedInfo> info(
      new CExtendedInfo(name, syntax, maxArgs, optionalArgs, kind, dataDirection));
  // std::map::insert keeps an existing row, so a number added twice keeps its first row.
  Table().insert(std::make_pair(number, info));
}

void CCommand::BuildCommandTable() {
  // Without this clear, a rebuild would keep the old rows, since insert never replaces them.
  Table().clear();
  // Fill order matters only for readers; rows are keyed by number.
  AddCommandInfo(ABOR, "ABOR", "ABOR <CRLF>", 0, 0, 1, 2);
  AddCommandInfo(ACCT, "ACCT", "ACCT <SP> <account-information> <CRLF>", 1, 0, 1, 2);
  // Example: ALLO takes up to 3 arguments, 2 of them optional.
  AddCommandInfo(ALLO, "ALLO", "ALLO <SP> <decimal-integer> [<SP> R <SP> <decimal-integer>] <CRLF>", 3, 2, 1, 2);
  AddCommandInfo(APPE, "APPE", "APPE <SP> <pathname> <CRLF>", 1, 0, 1, 1);
  AddCommandInfo(CDUP, "CDUP", "CDUP <CRLF>", 0, 0, 1, 2);
  AddCommandInfo(CWD, "CWD", "CWD <SP> <pathname> <CRLF>", 1, 0, 1, 2);
  AddCommandInfo(DELE, "DELE", "DELE <SP> <pathname> <CRLF>", 1, 0, 1, 2);
  AddCommandInfo(HELP, "HELP", "HELP [<SP> <string>] <CRLF>", 1, 1, 1, 2);
  AddCommandInfo(LIST, "LIST", "LIST [<SP> <pathname>] <CRLF>", 1, 1, 1, 0);
  AddCommandInfo(MDTM, "MDTM", "MDTM <SP> <pathname> <CRLF>", 1, 0, 2, 2);
  AddCommandInfo(MKD, "MKD", "MKD <SP> <pathname> <CRLF>", 1, 0, 1, 2);
  AddCommandInfo(MODE, "MODE", "MODE <SP> <mode-code> <CRLF>", 1, 0, 1, 2);
  AddCommandInfo(MLSD, "MLSD", "MLSD [<SP> <pathname>] <CRLF>", 1, 1, 1, 0);
  AddCommandInfo(NOOP, "NOOP", "NOOP <CRLF>", 0, 0, 1, 2);
  AddCommandInfo(OPEN, "OPEN", "OPEN <SP> <string> <CRLF>", 1, 0, 0, 2);
  AddCommandInfo(PASS, "PASS", "PASS <SP> <password> <CRLF>", 1, 0, 1, 2);
  AddCommandInfo(PASV, "PASV", "PASV <CRLF>", 0, 0, 1, 2);
  AddCommandInfo(PORT, "PORT", "PORT <SP> <host-port> <CRLF>", 1, 0, 1, 2);
  AddCommandInfo(PWD, "PWD", "PWD <CRLF>", 0, 0, 1, 2);
  AddCommandInfo(QUIT, "QUIT", "QUIT <CRLF>", 0, 0, 1, 2);
  AddCommandInfo(REIN, "REIN", "REIN <CRLF>", 0, 0, 1, 2);
  AddCommandInfo(REST, "REST", "REST <SP> <marker> <CRLF>", 1, 0, 1, 2);
  AddCommandInfo(RETR, "RETR", "RETR <SP> <pathname> <CRLF>", 1, 0, 1, 0);
  AddCommandInfo(RMD, "RMD", "RMD <SP> <pathname> <CRLF>", 1, 0, 1, 2);
  AddCommandInfo(RNFR, "RNFR", "RNFR <SP> <pathname> <CRLF>", 1, 0, 1, 2);
  AddCommandInfo(RNTO, "RNTO", "RNTO <SP> <pathname> <CRLF>", 1, 0, 1, 2);
  AddCommandInfo(SITE, "SITE", "SITE <SP> <string> <CRLF>", 1, 0, 1, 2);
  AddCommandInfo(SIZE, "SIZE", "SIZE <SP> <pathname> <CRLF>", 1, 0, 2, 2);
  AddCommandInfo(SMNT, "SMNT", "SMNT <SP> <pathname> <CRLF>", 1, 0, 1, 2);
  AddCommandInfo(STAT, "STAT", "STAT [<SP> <pathname>] <CRLF>", 1, 1, 1, 2);
  AddCommandInfo(STOR, "STOR", "STOR <SP> <pathname> <CRLF>", 1, 0, 1, 1);
  AddCommandInfo(STOU, "STOU", "STOU <CRLF>", 0, 0, 1, 1);
  AddCommandInfo(STRU, "STRU", "STRU <SP> <structure-code> <CRLF>", 1, 0, 1, 2);
  AddCommandInfo(SYST, "SYST", "SYST <CRLF>", 0, 0, 1, 2);
  AddCommandInfo(TYPE, "TYPE", "TYPE <SP> <type-code> <CRLF>", 1, 0, 1, 2);
  AddCommandInfo(USER, "USER", "USER <SP> <username> <CRLF>", 1, 0, 1, 2);
  AddCommandInfo(FEAT, "FEAT", "FEAT <CRLF>", 0, 0, 1, 2);
  // A second row named MLSD under its own number; both rows form the same command line.
  AddCommandInfo(MLSD_KIND2, "MLSD", "MLSD [<SP> <pathname>] <CRLF>", 1, 1, 2, 0);
}

const CCommand::CExtendedInfo& CCommand::FindInfo(int number) {
  if (!g_bTableBuilt) {
    // The flag is set before the build; on failure the catch puts it back.
    g_bTableBuilt = true;
    try {
      BuildCommandTable();
    } catch (...) {
      // A half-built table is thrown away; the next call starts again.
      Table().clear();
      g_bTableBuilt = false;
      throw;
    }
  }
  auto it = Table().find(number);
  // An unknown number is an error for the caller, not an empty row.
  if (it == Table().end())
    throw std::out_of_range("FTP command number " + std::to_string(number) +
                            " is outside the command table (0 to 37)");
  // The reference points into the table and is valid only until the table is cleared.
  return *it->second;
}

void CCommand::ResetCommandTableForTesting() {
  // Clearing both the rows and the flag makes the next FindInfo build the table again.
  Table().clear();
  g_bTableBuilt = false;
}

// Throws std::out_of_range for a number not in the table.
std::string CCommand::GetCommandName() const { return FindInfo(m_iNumber).GetName(); }

std::string CCommand::FormatCommandLine(const CCommandArgs& args) const {
  // Example: PWD with no arguments gives "PWD"; the caller adds the line end.
  if (args.empty()) return GetCommandName();
  std::string tail;
  for (const std::string& arg : args) {
    // Empty arguments are dropped, so RETR with {"", "a.txt"} gives "RETR a.txt" and all-empty
    // arguments give the name alone. The argument count is not checked against the table.
    if (!arg.empty()) tail += " " + arg;
  }
  return GetCommandName() + tail;
}

}  // namespace nsFTP
