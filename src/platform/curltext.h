#pragma once
// Why a transfer of the mail and FTP components failed, in Italian. The text is made of the program's
// words and the library's only, never of what the server said, so it can never hold the password the
// server was sent (a server may echo it back).
#include <QString>
#include <curl/curl.h>

namespace curltext {

// The reason for a libcurl result, with the server's numeric reply when there was one.
QString failure(CURLcode rc, long serverCode);

}  // namespace curltext
