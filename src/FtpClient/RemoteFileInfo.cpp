// One directory entry as a LIST line describes it.
#include "FtpClient/RemoteFileInfo.h"

namespace nsFTP {

void CRemoteFileInfo::Reset() {
  m_strName.clear();
  m_bCanCWD = false;
  m_bCanRETR = false;
  m_iSizeType = kSizeUnknown;
  m_lSize = -1;
  m_iTimeType = kTimeUnknown;
  m_tTime = 0;
  m_strAttributes.clear();
  m_strOwner.clear();
  m_strGroup.clear();
  m_strLinkCount.clear();
  m_iIdType = kIdUnknown;
  m_strId.clear();
}

}  // namespace nsFTP
