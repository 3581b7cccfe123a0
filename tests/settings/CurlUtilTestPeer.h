// Test access to the settings a CCurl_Util arrived at.
#pragma once

#include <string>

#include "settings/Curl_Util.h"

// Read access to the four values the constructor settles on, plus a setter for the data address so
// a test can point a download anywhere without editing the settings file.
struct CCurl_UtilTestPeer {
  static const std::string& DataUrl(const CCurl_Util& c) { return c.m_strDataUrl; }
  static const std::string& PostUrl(const CCurl_Util& c) { return c.m_strPostUrl; }
  static const std::string& HttpSSL(const CCurl_Util& c) { return c.m_strHttpSSL; }
  static const std::string& RespWait(const CCurl_Util& c) { return c.m_strRespWait; }
  static void SetDataUrl(CCurl_Util& c, const std::string& url) { c.m_strDataUrl = url; }
};
