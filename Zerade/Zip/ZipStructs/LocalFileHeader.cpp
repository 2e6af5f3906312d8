/*
 * Reads a local header as signature, shared fields, file name, then extra field; the last two are
 * sized by lengths the shared fields have just given.
 */
#include "Zerade/Zip/ZipStructs/LocalFileHeader.h"

namespace zerade {

LocalFileHeader LocalFileHeader::read(SplitData& data, Position& position) {
    return withRecordConversion([&] {
        LocalFileHeader h;
        readSignature(data, position, signature);
        h.readFields(data, position);
        h.filename_ = data.subdata(position, h.filenameLength());
        h.extraField_ = data.subdata(position, h.extraFieldLength());
        return h;
    });
}

}  // namespace zerade
