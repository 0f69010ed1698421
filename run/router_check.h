// What the router check makes of a connection attempt's code, and the hint
// it gives when no router answered.
#pragma once

#include "app/localized_text.h"

// True for the codes that prove a router answered even though the login
// went no further: 0, a refused login or administrator password, another
// administrator, another model.
bool RouterAnswered(int nCode);

// The hint shown when no router answered (three lines, "\r\n" between them).
inline constexpr LocalizedText ROUTER_CHECK_HINT_TEXT{
    // ルータ／PC間のケーブルの接続とそれぞれの
    "\x83\x8b\x81\x5b\x83\x5e\x81\x5ePC\x8a\xd4\x82\xcc\x83\x50\x81\x5b\x83\x75\x83\x8b\x82\xcc\x90\xda\x91\xb1\x82\xc6"
    "\x82\xbb\x82\xea\x82\xbc\x82\xea\x82\xcc\r\n"
    // ネットワークの設定及び、本ソフトウェアで指定
    "\x83\x6c\x83\x62\x83\x67\x83\x8f\x81\x5b\x83\x4e\x82\xcc\x90\xdd\x92\xe8\x8b\x79\x82\xd1\x81\x41\x96\x7b\x83\x5c"
    "\x83\x74\x83\x67\x83\x45\x83\x46\x83\x41\x82\xc5\x8e\x77\x92\xe8\r\n"
    // している[ﾙｰﾀのｱﾄﾞﾚｽ]を確認してください。
    "\x82\xb5\x82\xc4\x82\xa2\x82\xe9[\xd9\xb0\xc0\x82\xcc\xb1\xc4\xde\xda\xbd]\x82\xf0\x8a\x6d\x94\x46\x82\xb5\x82\xc4"
    "\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42",
    "Please check the cable between the router\r\n"
    "and the PC, the network settings of both,\r\n"
    "and the [Router address] set in this program."};
