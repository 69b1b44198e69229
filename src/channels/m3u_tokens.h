#pragma once
// The tokens of the M3U channel-list dialect the loader reads and the exporter writes, in one
// place: line tags, attribute names, the texts the loader puts in place of missing ones, and
// the log lines it writes.
#include <string_view>

namespace kvelo::m3u {

// Line tags.
inline constexpr std::string_view kExtM3u = "#EXTM3U";
inline constexpr std::string_view kExtXIptv = "#EXT-X-IPTV:";
inline constexpr std::string_view kExtInf = "#EXTINF";
inline constexpr std::string_view kExtInfPattern = "#EXTINF*,*";
inline constexpr std::string_view kExtGrp = "#EXTGRP:";
inline constexpr std::string_view kExtInetraPattern = "#EXT-INETRA-*:*";
inline constexpr std::string_view kExtIptvOpt = "#EXTIPTVOPT";
inline constexpr std::string_view kXmlTvId = "#XMLTVID:";
inline constexpr std::string_view kJavaScriptMarker = "#JAVASCRIPT";
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// The duration prefixes the attribute text loses ("#EXTINF:-1 tvg-id=..." -> "tvg-id=...").
inline constexpr std::string_view kExtInfZero = "#EXTINF:0 ";
inline constexpr std::string_view kExtInfMinusOne = "#EXTINF:-1 ";

// Per-entry attributes.
inline constexpr std::string_view kGroupTitle = "group-title";
inline constexpr std::string_view kDeinterlace = "deinterlace";
inline constexpr std::string_view kAspectRatio = "aspect-ratio";
inline constexpr std::string_view kCrop = "crop";
inline constexpr std::string_view kCropPadd = "croppadd";
inline constexpr std::string_view kTvgId = "tvg-id";
inline constexpr std::string_view kTvgName = "tvg-name";
inline constexpr std::string_view kChannelId = "channel-id";
inline constexpr std::string_view kCnId = "cn-id";
inline constexpr std::string_view kTvgShift = "tvg-shift";
inline constexpr std::string_view kAudioTrack = "audio-track";
inline constexpr std::string_view kMono = "mono";
inline constexpr std::string_view kTvgLogo = "tvg-logo";
inline constexpr std::string_view kGroupCollapse = "group-collapse";
inline constexpr std::string_view kTvrecDepth = "tvrec-depth";
inline constexpr std::string_view kFproto = "fproto";

// List-wide (header) attributes.
inline constexpr std::string_view kNoCache = "nocache";
inline constexpr std::string_view kNameAsKey = "nameaskey";
inline constexpr std::string_view kReportStat = "reportstat";
inline constexpr std::string_view kReportLog = "reportlog";
inline constexpr std::string_view kUrlTvrec = "url-tvrec";
inline constexpr std::string_view kCache = "cache";
inline constexpr std::string_view kUrlM3u = "url-m3u";
inline constexpr std::string_view kM3uAutoload = "m3uautoload";
inline constexpr std::string_view kUrlTvg = "url-tvg";
inline constexpr std::string_view kUrlScrLogo = "url-scrlogo";

// The address of entry 0 and of the placeholder channel.
inline constexpr std::string_view kNoAddress = "?";

// The group name channel 1 gets when it starts without a group.
inline constexpr std::string_view kTopGroup = "$top";

// Address pairs that normalise multicast addresses to the engine's form.
inline constexpr std::string_view kUdpHost2 = "udp://2";
inline constexpr std::string_view kUdpHost2Fixed = "udp://@2";
inline constexpr std::string_view kIgmp = "igmp://";
inline constexpr std::string_view kIgmpFixed = "udp://@";

}  // namespace kvelo::m3u
