// Column records handed to code-generation plug-ins, and the per-table text
// archive that carries them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <list>
#include <string>

#include <boost/serialization/base_object.hpp>
// list.hpp of Boost 1.74 uses this type without including it.
#include <boost/serialization/library_version_type.hpp>
#include <boost/serialization/list.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>

class CDbField;
class CDbTable;

// One column as a plug-in sees it. The five flags are 0 or 1. Plug-ins read
// these records back with boost::archive::text_iarchive, so the members and
// their order are part of the plug-in interface.
class CFIELDS {
 public:
  CFIELDS() = default;  // every integer 0, every string empty
  explicit CFIELDS(const CDbField& field);

  int32_t m_inum = 0;          // 0-based position of the column in its table
  std::string m_str_column;    // C name
  std::string m_str_typ;       // SQL type text
  std::string m_str_ctype;     // C type text
  int32_t m_ilength = 0;       // -1 for the text types
  std::string m_str_comment;
  int32_t m_bignore = 0;
  int32_t m_buns = 0;
  int32_t m_bIsNullAble = 0;   // always 0
  int32_t m_ibitsize = 0;
  int32_t m_benum_set = 0;
  int32_t m_bset = 0;
  std::string m_str_sqlname;   // column name as written in the script

  template <class Archive>
  void serialize(Archive& ar, const unsigned int /*version*/) {
    using boost::serialization::make_nvp;
    ar& make_nvp("m_inum", m_inum);
    ar& make_nvp("m_str_column", m_str_column);
    ar& make_nvp("m_str_typ", m_str_typ);
    ar& make_nvp("m_str_ctype", m_str_ctype);
    ar& make_nvp("m_ilength", m_ilength);
    ar& make_nvp("m_str_comment", m_str_comment);
    ar& make_nvp("m_bignore", m_bignore);
    ar& make_nvp("m_buns", m_buns);
    ar& make_nvp("m_bIsNullAble", m_bIsNullAble);
    ar& make_nvp("m_ibitsize", m_ibitsize);
    ar& make_nvp("m_benum_set", m_benum_set);
    ar& make_nvp("m_bset", m_bset);
    ar& make_nvp("m_str_sqlname", m_str_sqlname);
  }
};

// The root of one table's archive: a CFIELDS part that stays default-valued
// (written all the same) and one record per column in declaration order.
// Owns the records in m_lstFields. Read an archive into a new object (load a
// CBoostFieldStruct*), never into one that already holds records.
class CBoostFieldStruct : public CFIELDS {
 public:
  CBoostFieldStruct() = default;
  // Inline: plug-ins that read archives release what they read with it.
  ~CBoostFieldStruct() {
    for (CFIELDS* field : m_lstFields) delete field;
  }
  CBoostFieldStruct(const CBoostFieldStruct&) = delete;
  CBoostFieldStruct& operator=(const CBoostFieldStruct&) = delete;

  // Appends a record copied from `field` to the end of m_lstFields.
  void AppendField(const CDbField* field);

  std::list<CFIELDS*> m_lstFields;

  template <class Archive>
  void serialize(Archive& ar, const unsigned int /*version*/) {
    ar& boost::serialization::make_nvp("CFIELDS", boost::serialization::base_object<CFIELDS>(*this));
    ar& boost::serialization::make_nvp("m_lstFields", m_lstFields);
  }
};

// Writes the text archive of `table` (signature "serialization::archive",
// archive library version 16, then the root written through a pointer) to the
// output side of `stream`, ending with a line feed. False when anything threw
// while the records were built or written; what was written so far stays in
// the stream.
bool SerializeTable(std::iostream& stream, const CDbTable* table);
