// Draws points with the library's fixed-function calls into a real OpenGL
// context, offscreen: EGL's surfaceless platform (Mesa) with a framebuffer
// object, read back with glReadPixels. Skipped only when no EGL display can be
// initialised.

#include "HeightColor.h"
#include "Vector3D.h"

#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The framebuffer is side × side pixels, and glOrtho maps the same span of units onto it.
constexpr int side = 16;

class GlDraw : public ::testing::Test
{
protected:
    // Makes a desktop OpenGL context current with no surface, and points all drawing at a 16 × 16
    // RGBA8 renderbuffer behind a framebuffer object. The projection gives one unit per pixel.
    void SetUp() override
    {
        display = sharedDisplay();
        if (display == EGL_NO_DISPLAY)
            GTEST_SKIP() << "no EGL display could be initialised: the OpenGL drawing is not checked here";
        // glBegin, glColor and the matrix stack are desktop OpenGL calls, so the context must use
        // that API rather than OpenGL ES.
        ASSERT_TRUE(eglBindAPI(EGL_OPENGL_API));
        const EGLint configAttribs[] = { EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE };
        EGLConfig config = nullptr;
        EGLint configs = 0;
        // Surfaceless: any config that renders OpenGL will do, the FBO holds the pixels.
        if (!eglChooseConfig(display, configAttribs, &config, 1, &configs) || configs < 1)
            config = nullptr;
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
        ASSERT_NE(context, EGL_NO_CONTEXT) << "eglCreateContext: 0x" << std::hex << eglGetError();
        ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
            << "eglMakeCurrent: 0x" << std::hex << eglGetError();

        // The framebuffer-object functions are called through pointers looked up at run time, and
        // the test stops if any lookup fails.
        genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(eglGetProcAddress("glGenFramebuffers"));
        bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(eglGetProcAddress("glBindFramebuffer"));
        genRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(eglGetProcAddress("glGenRenderbuffers"));
        bindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(eglGetProcAddress("glBindRenderbuffer"));
        renderbufferStorage
            = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(eglGetProcAddress("glRenderbufferStorage"));
        framebufferRenderbuffer
            = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(eglGetProcAddress("glFramebufferRenderbuffer"));
        checkFramebufferStatus
            = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(eglGetProcAddress("glCheckFramebufferStatus"));
        deleteFramebuffers
            = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(eglGetProcAddress("glDeleteFramebuffers"));
        deleteRenderbuffers
            = reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(eglGetProcAddress("glDeleteRenderbuffers"));
        ASSERT_TRUE(genFramebuffers && bindFramebuffer && genRenderbuffers && bindRenderbuffer
                    && renderbufferStorage && framebufferRenderbuffer && checkFramebufferStatus
                    && deleteFramebuffers && deleteRenderbuffers);

        genRenderbuffers(1, &colourBuffer);
        bindRenderbuffer(GL_RENDERBUFFER, colourBuffer);
        renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, side, side);
        genFramebuffers(1, &framebuffer);
        // The framebuffer stays bound, so the later draws and glReadPixels both use the
        // renderbuffer.
        bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourBuffer);
        ASSERT_EQ(checkFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

        // One unit per pixel; a point at (i + 0.5, j + 0.5) lights pixel (i, j).
        glViewport(0, 0, side, side);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // The near and far planes at ±100 keep points with heights such as 10 inside the clip
        // volume.
        glOrtho(0.0, side, 0.0, side, -100.0, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // No depth buffer is attached, and dithering could shift the colour bytes being compared.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_DITHER);
        glPointSize(1.0f);
        // Unlit pixels read as 0 in red, green and blue, which the lit-pixel count relies on.
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // Nothing was made when SetUp skipped. Otherwise the buffers are deleted while the context is
    // still current, then the context is released and destroyed, and the display is kept.
    void TearDown() override
    {
        if (display == EGL_NO_DISPLAY)
            return;
        if (framebuffer)
            deleteFramebuffers(1, &framebuffer);
        if (colourBuffer)
            deleteRenderbuffers(1, &colourBuffer);
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext(display, context);
    }

    // Initialised once and kept for the whole run: terminating it unloads the
    // driver, whose remaining allocations the leak check would then report.
    static EGLDisplay sharedDisplay()
    {
        // The lambda runs on the first call only. A display that cannot be initialised is
        // remembered as EGL_NO_DISPLAY, so every test then skips.
        static const EGLDisplay shared = [] {
            const EGLDisplay d = surfacelessDisplay();
            return (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) ? d : EGL_NO_DISPLAY;
        }();
        return shared;
    }

    static EGLDisplay surfacelessDisplay()
    {
        auto getPlatformDisplay
            = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        // Client extensions are queried on EGL_NO_DISPLAY. The Mesa surfaceless platform is used
        // when it is listed; otherwise the default display is used.
        const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (getPlatformDisplay && extensions && std::strstr(extensions, "EGL_MESA_platform_surfaceless"))
            return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        return eglGetDisplay(EGL_DEFAULT_DISPLAY);
    }

    std::vector<unsigned char> readBack()
    {
        // glFinish makes sure drawing is complete before the pixels are read.
        glFinish();
        std::vector<unsigned char> pixels(std::size_t(side) * side * 4);
        // Rows are packed with no padding, matching the vector's side × side × 4 bytes.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    static const unsigned char* at(const std::vector<unsigned char>& pixels, int x, int y)
    {
        // Row 0 is the bottom row, because glReadPixels starts at the lower-left corner. So y here
        // is the same y that glOrtho gave the point.
        return &pixels[(std::size_t(y) * side + std::size_t(x)) * 4];
    }

    // The byte a colour channel of c / 256 becomes in an 8-bit framebuffer.
    static int stored(unsigned int byte) { return int(std::lround(double(byte) / 256.0 * 255.0)); }

    // The zero and null defaults let TearDown free only what SetUp got as far as making.
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint framebuffer = 0;
    GLuint colourBuffer = 0;
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
};

} // namespace

TEST_F(GlDraw, DrawColoredPutsTheHeightColourAtTheVertex)
{
    // z over (0, 10): 5 is entry 768 (green), 2.5 entry 384, 9 entry 1382, and
    // 10, the top end, black.
    const Vector3D points[] = { { 2.5f, 3.5f, 5.0f }, { 10.5f, 1.5f, 2.5f }, { 7.5f, 12.5f, 9.0f },
                                { 14.5f, 14.5f, 10.0f } };
    glBegin(GL_POINTS);
    for (const Vector3D& p : points)
        p.drawColored(0.0f, 10.0f);
    glEnd();
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const std::vector<unsigned char> pixels = readBack();
    int lit = 0;
    // A pixel counts as lit when any of red, green or blue is non-zero. The black point at z = 10
    // leaves its pixel dark, so three lit pixels are expected.
    for (int i = 0; i < side * side; ++i)
        lit += (pixels[std::size_t(i) * 4] | pixels[std::size_t(i) * 4 + 1] | pixels[std::size_t(i) * 4 + 2]) ? 1 : 0;
    EXPECT_EQ(lit, 3);
    for (const Vector3D& p : points) {
        // The expected colour is read with red in bits 16–23, green in 8–15 and blue in 0–7. Each
        // drawn byte may differ from it by one.
        const unsigned int c = PCS::heightColor(p.z, 0.0f, 10.0f);
        const unsigned char* px = at(pixels, int(p.x), int(p.y));
        EXPECT_NEAR(px[0], stored((c >> 16) & 0xFFu), 1) << p.z;
        EXPECT_NEAR(px[1], stored((c >> 8) & 0xFFu), 1) << p.z;
        EXPECT_NEAR(px[2], stored(c & 0xFFu), 1) << p.z;
    }
    // The point at z = 5 lights pixel (2, 3) and must be pure green, with green allowed down to
    // 253 for rounding.
    const unsigned char* green = at(pixels, 2, 3);
    EXPECT_EQ(int(green[0]), 0);
    EXPECT_GE(int(green[1]), 253);
    EXPECT_EQ(int(green[2]), 0);
}

TEST_F(GlDraw, DrawTakesTheCurrentColour)
{
    // The point is expected to take this current magenta. The neighbour at (6, 6) must stay dark,
    // so only one pixel is lit.
    glColor3f(1.0f, 0.0f, 1.0f);
    glBegin(GL_POINTS);
    Vector3D(5.5f, 6.5f, 0.0f).draw();
    glEnd();
    const std::vector<unsigned char> pixels = readBack();
    const unsigned char* px = at(pixels, 5, 6);
    EXPECT_EQ(int(px[0]), 255);
    EXPECT_EQ(int(px[1]), 0);
    EXPECT_EQ(int(px[2]), 255);
    EXPECT_EQ(int(at(pixels, 6, 6)[0]), 0);
}
