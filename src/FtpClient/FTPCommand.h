// FTP commands: the table of the protocol's command words and the forming of a
// command line from a command and its arguments.
#pragma once

#include <string>
#include <vector>

#include "FtpClient/Definements.h"
#include "FtpClient/SmartPointer.h"

namespace nsFTP {

// Arguments of one command, in order; empty texts are left out of the line.
class CCommandArgs : public std::vector<std::string> {
 public:
  CCommandArgs() = default;
  CCommandArgs(std::initializer_list<std::string> args) : std::vector<std::string>(args) {}
};

// One FTP command, named by its row number 0 to 37 in the command table.
class CCommand {
 public:
  // Row numbers. Two rows carry the word MLSD; the second one (kind 2) is
  // MLSD_KIND2.
  enum Number {
    ABOR = 0, ACCT, ALLO, APPE, CDUP, CWD, DELE, HELP, LIST, MDTM, MKD, MODE, MLSD, NOOP, OPEN,
    PASS, PASV, PORT, PWD, QUIT, REIN, REST, RETR, RMD, RNFR, RNTO, SITE, SIZE, SMNT, STAT,
    STOR, STOU, STRU, SYST, TYPE, USER, FEAT, MLSD_KIND2
  };
  static constexpr int kCommandCount = 38;

  // One row of the command table.
  class IExtendedInfo : public IInterface {
   public:
    virtual const std::string& GetName() const = 0;
    virtual const std::string& GetSyntax() const = 0;
    virtual unsigned GetMaxArgs() const = 0;
    virtual unsigned GetOptionalArgs() const = 0;
    // 0 for OPEN, 2 for MDTM, SIZE and MLSD_KIND2, 1 for every other row.
    virtual int GetKind() const = 0;
    // 0: the data comes from the server; 1: it goes to the server; 2: no data.
    virtual int GetDataDirection() const = 0;
  };

  class CExtendedInfo : public IExtendedInfo {
   public:
    CExtendedInfo(const std::string& name, const std::string& syntax, unsigned maxArgs,
                  unsigned optionalArgs, int kind, int dataDirection)
        : m_strName(name), m_strSyntax(syntax), m_uiMaxArgs(maxArgs),
          m_uiOptionalArgs(optionalArgs), m_iKind(kind), m_iDataDirection(dataDirection) {}
    CExtendedInfo(const CExtendedInfo&) = default;

    const std::string& GetName() const override { return m_strName; }
    const std::string& GetSyntax() const override { return m_strSyntax; }
    unsigned GetMaxArgs() const override { return m_uiMaxArgs; }
    unsigned GetOptionalArgs() const override { return m_uiOptionalArgs; }
    int GetKind() const override { return m_iKind; }
    int GetDataDirection() const override { return m_iDataDirection; }

   private:
    std::string m_strName;
    std::string m_strSyntax;
    unsigned m_uiMaxArgs;
    unsigned m_uiOptionalArgs;
    int m_iKind;
    int m_iDataDirection;
  };

  explicit CCommand(int number) : m_iNumber(number) {}
  int AsNumber() const { return m_iNumber; }

  // The word sent to the server, e.g. "RETR".
  std::string GetCommandName() const;
  // The word followed by a blank and each non-empty argument; no line end, no
  // quoting. The row's argument counts are not checked.
  std::string FormatCommandLine(const CCommandArgs& args) const;

  // The row of `number`, building the table on first use (from one thread).
  // Throws std::out_of_range for a number outside 0 to 37: that is a caller's
  // bug, never a server's doing.
  static const CExtendedInfo& FindInfo(int number);

  // Adds one row; a number already present keeps its old row.
  static void AddCommandInfo(int number, const std::string& name, const std::string& syntax,
                             unsigned maxArgs, unsigned optionalArgs, int kind, int dataDirection);
  // Fills the table with all 38 rows.
  static void BuildCommandTable();
  // Empties the table, so that the next FindInfo builds it again. For tests.
  static void ResetCommandTableForTesting();

 private:
  int m_iNumber;
};

}  // namespace nsFTP
