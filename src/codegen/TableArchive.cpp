// Building and writing the per-table archive; the serializer registrations.
#include "codegen/TableArchive.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <istream>
#include <ostream>

#include "schema/DbTable.h"

CFIELDS::CFIELDS(const CDbField& field)
    : m_inum(field.m_inum),
      m_str_column(field.m_str_column),
      m_str_typ(field.m_str_typ),
      m_str_ctype(field.m_str_ctype),
      m_ilength(field.m_ilength),
      m_str_comment(field.m_str_comment),
      m_bignore(field.m_bignore ? 1 : 0),
      m_buns(field.m_buns ? 1 : 0),
      m_bIsNullAble(field.m_bIsNullAble ? 1 : 0),
      m_ibitsize(field.m_ibitsize),
      m_benum_set(field.m_benum_set ? 1 : 0),
      m_bset(field.m_bset ? 1 : 0),
      m_str_sqlname(field.m_str_sqlname) {}

void CBoostFieldStruct::AppendField(const CDbField* field) {
  CFIELDS* record = new CFIELDS(*field);
  try {
    m_lstFields.push_back(record);
  } catch (...) {
    delete record;
    throw;
  }
}

namespace {

// Plug-ins were written against archives of library version 16; this Boost
// writes its own, newer version number but otherwise the same text, so the
// header is written here and Boost writes the rest.
constexpr char kArchiveHeader[] = "22 serialization::archive 16 ";

// The serializers of the three types exist before main() runs, in both
// directions. The pointer serializer of CFIELDS in particular must exist
// before the first archive: its presence is what makes Boost track CFIELDS
// objects and write their object ids.
struct SerializerRegistrations {
  SerializerRegistrations() {
    using namespace boost::archive;
    using namespace boost::archive::detail;
    using boost::serialization::singleton;
    singleton<oserializer<text_oarchive, CFIELDS>>::get_const_instance();
    singleton<iserializer<text_iarchive, CFIELDS>>::get_const_instance();
    singleton<pointer_oserializer<text_oarchive, CFIELDS>>::get_const_instance();
    singleton<pointer_iserializer<text_iarchive, CFIELDS>>::get_const_instance();
    singleton<oserializer<text_oarchive, CBoostFieldStruct>>::get_const_instance();
    singleton<iserializer<text_iarchive, CBoostFieldStruct>>::get_const_instance();
    singleton<pointer_oserializer<text_oarchive, CBoostFieldStruct>>::get_const_instance();
    singleton<pointer_iserializer<text_iarchive, CBoostFieldStruct>>::get_const_instance();
    singleton<oserializer<text_oarchive, std::list<CFIELDS*>>>::get_const_instance();
    singleton<iserializer<text_iarchive, std::list<CFIELDS*>>>::get_const_instance();
  }
};
const SerializerRegistrations g_serializerRegistrations;

}  // namespace

// Every program linking this library is linked as if it used this symbol, so
// the registrations above are part of the program (and exported with it)
// whether or not the program writes an archive itself.
extern "C" const int querrin_serializer_registrations = 1;

bool SerializeTable(std::iostream& stream, const CDbTable* table) {
  try {
    CBoostFieldStruct root;
    for (const CDbField* field : table->m_lstFields) root.AppendField(field);
    stream.write(kArchiveHeader, sizeof kArchiveHeader - 1);
    if (!stream) return false;
    {
      boost::archive::text_oarchive archive(stream, boost::archive::no_header | boost::archive::no_codecvt);
      const CBoostFieldStruct* pointer = &root;
      archive << pointer;
    }  // closing the archive writes the final line feed
    return static_cast<bool>(stream);
  } catch (...) {
    return false;
  }
}
