/*
 * Allocates points from a per-thread pool when PCS_POINT_POOL is set, turns a height into a
 * colour, and emits immediate-mode vertices.
 */
#include "Vector3D.h"

#include "PointPool.h"

#include <GL/gl.h>

void* Vector3D::operator new(std::size_t size)
{
#if PCS_POINT_POOL
    // Only requests of exactly Vector3D's size use the pool. Any other size, such as one from a
    // derived class, goes to the global heap. Delete checks the same size, so each block goes back
    // to where it came from.
    if (size == sizeof(Vector3D))
        return PCS::detail::PointPool::local().allocate();
#endif
    return ::operator new(size);
}

void Vector3D::operator delete(void* p, std::size_t size) noexcept
{
    if (!p)
        return;
    Q_UNUSED(size)
#if PCS_POINT_POOL
    if (size == sizeof(Vector3D)) {
        PCS::detail::PointPool::local().release(p);
        return;
    }
#endif
    ::operator delete(p);
}

RgbColor Vector3D::getColor(float zMin, float zMax) const
{
    const unsigned int c = PCS::heightColor(z, zMin, zMax);
    // Bits 16–23, 8–15 and 0–7 of the packed value become r, g and b; for example, a byte of 128
    // gives 0.5.
    return RgbColor { float((c >> 16) & 0xFFu) / 256.0f, float((c >> 8) & 0xFFu) / 256.0f, float(c & 0xFFu) / 256.0f };
}

void Vector3D::draw() const
{
    glVertex3f(x, y, z);
}

void Vector3D::drawColored(float zMin, float zMax) const
{
    const RgbColor c = getColor(zMin, zMax);
    const GLfloat rgb[3] = { c.r, c.g, c.b };
    glColor3fv(rgb);
    glVertex3f(x, y, z);
}
