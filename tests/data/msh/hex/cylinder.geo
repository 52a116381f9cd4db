// A cylinder of radius 0.5 and height 1, for hexahedra of size 0.2.
SetFactory("OpenCASCADE");
Cylinder(1) = {0, 0, 0, 0, 0, 1, 0.5};
Mesh.MeshSizeMax = 0.08;
