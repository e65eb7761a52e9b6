// WebView2.h includes the Windows SDK's EventToken.h, which mingw-w64 does not ship: this is
// its one definition, the token that every add_/remove_ event pair of the SDK passes.
#pragma once

typedef struct EventRegistrationToken {
  __int64 value;
} EventRegistrationToken;
