#include "Vector3D.h"

#include "PointPool.h"

void* Vector3D::operator new(std::size_t size)
{
#if PCS_POINT_POOL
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
