// Every process runs every test: the solver's operations are collective.
// Only the first process reports, so the log reads as one run.
#include <gtest/gtest.h>
#include <mpi.h>

#include "distributed_curvature_minimization.hpp"

int main( int argc, char** argv )
{
    testing::InitGoogleTest( &argc, argv );
    const quarn::PetscSession session { argc, argv };
    int rank { 0 };
    MPI_Comm_rank( MPI_COMM_WORLD, &rank );
    if ( rank != 0 )
    {
        auto& listeners = testing::UnitTest::GetInstance()->listeners();
        delete listeners.Release( listeners.default_result_printer() );
    }
    const auto failed = RUN_ALL_TESTS();
    int any_failed { 0 };
    MPI_Allreduce( &failed, &any_failed, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD );
    return any_failed;
}
