#pragma once

#include <string_view>

#include <petscsys.h>

#include <corvane/basic/corvane_exception.hpp>

namespace quarn::detail
{
    // PETSc reports failures by return code (and prints its own trace);
    // turns them into the project's exception naming the operation.
    inline void petsc_check( PetscErrorCode code, std::string_view operation )
    {
        if ( code != 0 )
        {
            throw CorvaneException { "[DistributedCurvatureMinimization::",
                operation, "] PETSc failed with error code ",
                static_cast< int >( code ) };
        }
    }
    // Owns a PETSc object and destroys it with the matching function.
    template < typename Object, PetscErrorCode ( *destroy )( Object* ) >
    class PetscHandle
    {
    public:
        PetscHandle() = default;
        PetscHandle( const PetscHandle& ) = delete;
        PetscHandle& operator=( const PetscHandle& ) = delete;
        ~PetscHandle()
        {
            if ( object_ != nullptr )
            {
                destroy( &object_ );
            }
        }
        Object* operator&()
        {
            return &object_;
        }
        operator Object() const
        {
            return object_;
        }

    private:
        Object object_ { nullptr };
    };
} // namespace quarn::detail
