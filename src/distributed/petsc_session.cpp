/*
 * Ties PETSc's initialisation to a PetscSession's construction and its finalisation to
 * destruction, reporting an initialisation failure as CorvaneException.
 */
#include <petscsys.h>

#include "distributed_curvature_minimization.hpp"
#include "petsc_check.hpp"

namespace quarn
{
    PetscSession::PetscSession( int& argc, char**& argv )
    {
        detail::petsc_check(
            PetscInitialize( &argc, &argv, nullptr, nullptr ), "PetscSession" );
    }

    PetscSession::~PetscSession()
    {
        PetscFinalize();
    }
} // namespace quarn
