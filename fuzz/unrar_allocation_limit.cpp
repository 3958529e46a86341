// Address sanitizer settings for the targets that reach the UnRAR decoder.
//
// Damaged PPMd data asks the decoder for a model of up to 256 MB, a byte of the packed stream
// chooses its size. The decoder does not touch most of it, but the sanitizer marks the whole block
// on every malloc and free, which made such inputs run at a few a second. Blocks larger than
// 64 MB are refused instead (malloc returns null; operator new still reports): the decoder then
// takes its out-of-memory road, which a 32-bit launcher takes for such a size too, and smaller
// models, which the mutator reaches as well, go through the same decoding code.
// The quarantine of freed blocks is cut from 256 MB to 64 MB, still more than one input frees,
// so that the decoder's large objects, made anew for every archive, come from memory already
// mapped instead of fresh pages.
extern "C" const char* __asan_default_options()
{
    return "max_allocation_size_mb=64:allocator_may_return_null=1:quarantine_size_mb=64";
}
