// The text of the hosts file after the center server repair: both center server host names
// pinned to one address. Platform-free.
#pragma once

#include <string>

// The hosts file text `oldText` rewritten so that `centerHost` and `secondCenterHost` resolve
// to `address`. Lines end at CR LF, LF or a lone CR; each kept line is written with CR LF.
// Host names are matched whole and ignoring case, as the system's resolver does. A line
// naming a center host loses those names and keeps its other names and its comment; a line
// left with no name is dropped, and so are empty lines. Every other line is kept as it is.
// Two entries pinning the center hosts to `address` end the text.
std::string RewriteHosts(const std::string& oldText, const std::string& centerHost,
                         const std::string& secondCenterHost, const std::string& address);
