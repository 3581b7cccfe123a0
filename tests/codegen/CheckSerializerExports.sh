#!/bin/sh
# Checks that a program carries the serializers of the plug-in records in its
# dynamic symbol table, so plug-ins share the program's registrations.
#   CheckSerializerExports.sh <nm> <program>
nm_tool=$1
program=$2
symbols=$("$nm_tool" -D -C --defined-only "$program") || exit 1
status=0
for archive in "oserializer<boost::archive::text_oarchive" "iserializer<boost::archive::text_iarchive"; do
  for type in "CFIELDS>" "CBoostFieldStruct>" "std::__cxx11::list<CFIELDS*, std::allocator<CFIELDS*> > >"; do
    wanted="singleton<boost::archive::detail::$archive, $type >::m_instance"
    if ! printf '%s\n' "$symbols" | grep -qF "$wanted"; then
      echo "not exported: $wanted"
      status=1
    fi
  done
done
exit $status
