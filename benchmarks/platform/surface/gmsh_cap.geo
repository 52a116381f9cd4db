// The unit sphere within 57 degrees of its north pole: a curved disk,
// meshed by gmsh into triangles of the size given by -clmax (see gmsh_cap.sh).
SetFactory("OpenCASCADE");
Sphere(1) = {0, 0, 0, 1, Pi/2 - 57 * Pi / 180, Pi/2, 2 * Pi};
faces() = Boundary{ Volume{1}; };
Delete { Volume{1}; }
// The flat disk closing the cap underneath goes.
Recursive Delete { Surface{faces(1)}; }
