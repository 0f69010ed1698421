# The version record's facts: file version 0.8.0.0, product version 0.8.0.1,
# product name "QUARNE ZB-Series ﾕｰﾃｨﾘﾃｨ", internal name "ZB-Firmcast".
# Read before the programs: the packages and zb-firmcast-cli --version use them.
set(FIRMCAST_FILE_VERSION "0.8.0.0")
set(FIRMCAST_PRODUCT_VERSION "0.8.0.1")
set(FIRMCAST_PRODUCT_NAME "QUARNE ZB-Series ﾕｰﾃｨﾘﾃｨ")
set(FIRMCAST_INTERNAL_NAME "ZB-Firmcast")

