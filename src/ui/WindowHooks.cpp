// Window actions whose flows arrive with the language list, the web update
// and code generation. Until then they do nothing and the language list
// reads as missing, which leaves the language menu empty.
#include "ui/QuerrinFLTK.h"

bool CQuerrinFLTK::ReadLanguageConfig(std::string) { return false; }

void CQuerrinFLTK::OnWebUpdate(Fl_Widget*, void*) {}

void CQuerrinFLTK::OnCreateCode(Fl_Widget*, void*) {}
