// The key code-generation plug-ins must be signed with, chosen when a program is linked.
#pragma once

// The Base64 body of the trusted public key's PEM form ("PUBLIC KEY"), or an
// empty text when the program trusts no key and so loads no plug-in.
//
// Defined by exactly one of two object libraries, which every program using
// CCodeGenPlugin links: querrin_plugin_key holds the key the build was
// configured with (QUERRIN_PLUGIN_PUBLIC_KEY), the one the program for users
// trusts; querrin_test_plugin_key holds the test key made in the build tree,
// and only test programs link it.
const char* TrustedPluginKeyBase64();
