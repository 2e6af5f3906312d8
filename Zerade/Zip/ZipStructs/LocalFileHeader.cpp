#include "Zerade/Zip/ZipStructs/LocalFileHeader.h"

namespace zerade {

LocalFileHeader LocalFileHeader::read(SplitData& data, Position& position) {
    return withRecordConversion([&] {
        LocalFileHeader h;
        readSignature(data, position, signature);
        h.fields_ = FileHeaderFields::read(data, position);
        h.filename_ = data.subdata(position, h.fields_.filenameLength);
        h.extraField_ = data.subdata(position, h.fields_.extraFieldLength);
        return h;
    });
}

}  // namespace zerade
