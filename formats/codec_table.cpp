#include "formats/codec_table.h"

#include <array>

#include "formats/ascii_xy.h"
#include "formats/dbw.h"
#include "formats/gsas.h"
#include "formats/gsas_cif.h"
#include "formats/mdi_asc.h"
#include "formats/mdi_mdi.h"
#include "formats/philips_udf.h"
#include "formats/scintag_ard.h"
#include "formats/siemens_uxd.h"
#include "formats/stoe_ascii.h"
#include "formats/stoe_raw.h"

namespace kavit {

std::span<const Codec> CodecTable() {
  static constexpr std::array<Codec, kInputFormatCount + 1> kCodecs{
      nullptr,          // 0: none
      nullptr,          // 1: the blank entry
      AsciiXyCodec,     // 2: Ascii x-y
      GsasCodec,        // 3: GSAS
      StoeRawCodec,     // 4: Stoe raw
      SiemensUxdCodec,  // 5: Siemens UXD
      ScintagArdCodec,  // 6: Scintag ARD
      DbwCodec,         // 7: DBW
      MdiAscCodec,      // 8: MDI asc
      MdiMdiCodec,      // 9: MDI mdi
      GsasCifCodec,     // 10: GSAS CIF
      StoeAsciiCodec,   // 11: Stoe ascii
      PhilipsUdfCodec,  // 12: Philips UDF
  };
  return kCodecs;
}

}  // namespace kavit
