#pragma once
// The seam through which process-wide caches and singletons are purged without the director
// knowing them. Each singleton registers its purge function when it is first created; the
// director runs them in a fixed stage order when it ends, and the cached-data hooks on a
// memory warning. Registering the same function twice keeps one entry.

namespace kite {

// Order in which the director's end purges the shared objects.
enum class KTPurgeStage : int {
    BitmapFontConfigurations = 0,
    DrawingPrimitives,
    ArmatureData,
    SpriteFrameCache,
    TextureCache,
    ShaderCache,
    FileUtils,
    Configuration,
    UserDefault,
    NotificationCenter,
    GLState,
    Count
};

// Order in which a memory warning drops cached data.
enum class KTCachePurgeStage : int {
    BitmapFontCache = 0,
    SpriteFrames,   // only while a GL view exists
    UnusedTextures, // only while a GL view exists
    FilePaths,
    Count
};

using KTPurgeFunction = void (*)();

void registerSharedPurge(KTPurgeStage stage, KTPurgeFunction function);
void registerCachedDataPurge(KTCachePurgeStage stage, KTPurgeFunction function);

// Runs every registered shared purge in stage order (registration order within a stage).
void runSharedPurges();
// Runs the cached-data hooks; the stages that drop GL objects run only when `haveGLView`.
void runCachedDataPurges(bool haveGLView);

}  // namespace kite
