// A cylinder of radius 0.5 and height 1: two disks and a lateral surface
// closed on itself along a seam curve that bounds it twice.
SetFactory("OpenCASCADE");
Cylinder(1) = {0, 0, 0, 0, 0, 1, 0.5};
Mesh.MeshSizeMax = 0.15;
