// sf01.aim: the sprite, a small glossy ball lit from the upper left. Its
// shades go into entries 225..255 of kvlab.gif's palette; the background
// is transparent and becomes the key colour 224.
#version 3.7;
global_settings { assumed_gamma 1.0 }
camera { orthographic location <0, 0, -5> look_at 0 right x * 2.02 up y * 2.02 }
light_source { <-4, 5, -6> color rgb 1.25 }
light_source { <5, -2, -3> color rgb <0.25, 0.35, 0.8> shadowless }
sphere { 0, 1
  pigment { rgb <1.0, 0.45, 0.1> }
  finish { ambient 0.05 diffuse 0.75 phong 1.0 phong_size 60 specular 0.3 }
}
